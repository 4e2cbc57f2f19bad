/******************************************************
  Users/Roles  Begin
******************************************************/

----------------------------------------------------
-- order_clerks
----------------------------------------------------
EXEC sp_addrole @rolename='order_clerks'
GO

----------------------------------------------------
-- order_entry
----------------------------------------------------
EXEC sp_addapprole @rolename='order_entry', @password= {password}
GO

----------------------------------------------------
-- DOM\clerk
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'DOM\clerk',@name_in_db='DOM\clerk'
GO

----------------------------------------------------
-- sales
----------------------------------------------------
EXEC sp_grantdbaccess @loginame= 'sales',@name_in_db='sales'
GO


/******************************************************
  Users/Roles  End
******************************************************/

/******************************************************
  Rules  Begin
******************************************************/

----------------------------------------------------
-- dbo.rlNotNegative
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[rlNotNegative]') and OBJECTPROPERTY(id, N'IsRule') = 1)  drop rule [dbo].[rlNotNegative]
GO
CREATE RULE rlNotNegative AS @value >= 0
GO

/******************************************************
  Rules  End
******************************************************/

/******************************************************
  Defaults  Begin
******************************************************/

----------------------------------------------------
-- dbo.dfZero
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dfZero]') and OBJECTPROPERTY(id, N'IsDefault') = 1) drop default [dbo].[dfZero]
GO
CREATE DEFAULT dfZero AS 0
GO
----------------------------------------------------
-- sales.dfToday
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[dfToday]') and OBJECTPROPERTY(id, N'IsDefault') = 1) drop default [sales].[dfToday]
GO
CREATE DEFAULT dfToday AS getdate()
GO

/******************************************************
  Defaults  End
******************************************************/

/******************************************************
  Domains  Begin
******************************************************/

----------------------------------------------------
-- Phone
----------------------------------------------------
if exists (select * from dbo.systypes where name = N'Phone') exec sp_droptype N'Phone'
GO
EXEC sp_addtype N'Phone', N'varchar(24)', N'null'

GO
----------------------------------------------------
-- Amount
----------------------------------------------------
if exists (select * from dbo.systypes where name = N'Amount') exec sp_droptype N'Amount'
GO
EXEC sp_addtype N'Amount', N'money', N'not null'
EXEC sp_bindrule N'[dbo].[rlNotNegative]', N'[Amount]'
EXEC sp_bindefault N'[dbo].[dfZero]', N'[Amount]'

GO

/******************************************************
  Domains  End
******************************************************/

/******************************************************
  Tables  Begin
******************************************************/

----------------------------------------------------
-- dbo.Customers
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Orders_Customers]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Customers]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Customers]
GO
CREATE TABLE [dbo].[Customers]
(
[CustomerID]                        INT IDENTITY(1,1) NOT NULL,
[Name]                              VARCHAR(60) NOT NULL,
[City]                              VARCHAR(40),
[Country]                           VARCHAR(40) DEFAULT ('USA'),
[Phone]                             PHONE,
CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED ( [CustomerID] )
);

GO

----------------------------------------------------
-- sales.Customers
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[Customers]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [sales].[Customers]
GO
CREATE TABLE [sales].[Customers]
(
[CustomerID]                        INT NOT NULL,
[Note]                              TEXT,
CONSTRAINT [IX_sales_Customers] UNIQUE NONCLUSTERED([CustomerID] )
);

GO

----------------------------------------------------
-- dbo.Indices
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Indices]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Indices]
GO
CREATE TABLE [dbo].[Indices]
(
[Month]                             SMALLDATETIME NOT NULL,
[PriceIndex]                        DECIMAL(9, 3) NOT NULL,
CONSTRAINT [PK_Indices] PRIMARY KEY CLUSTERED ( [Month] )
);

GO

----------------------------------------------------
-- dbo.OrderLines
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[OrderLines]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[OrderLines]
GO
CREATE TABLE [dbo].[OrderLines]
(
[OrderID]                           INT NOT NULL,
[LineNo]                            SMALLINT NOT NULL,
[ProductID]                         INT NOT NULL,
[Quantity]                          INT NOT NULL,
[UnitPrice]                         AMOUNT NOT NULL,
CONSTRAINT [CK_OrderLines_Quantity] CHECK ([Quantity] > 0),
CONSTRAINT [PK_OrderLines] PRIMARY KEY CLUSTERED ( [OrderID],[LineNo] )
);

GO

----------------------------------------------------
-- dbo.Orders
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_OrderLines_Orders]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[OrderLines] DROP CONSTRAINT [FK_OrderLines_Orders]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Orders]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Orders]
GO
CREATE TABLE [dbo].[Orders]
(
[OrderID]                           INT IDENTITY(1,1) NOT NULL,
[CustomerID]                        INT NOT NULL,
[OrderDate]                         DATETIME DEFAULT (getdate()) NOT NULL,
[Total]                             MONEY NOT NULL,
CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ( [OrderID] )
);

GO

----------------------------------------------------
-- dbo.Products
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_OrderLines_Products]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[OrderLines] DROP CONSTRAINT [FK_OrderLines_Products]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Products]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Products]
GO
CREATE TABLE [dbo].[Products]
(
[ProductID]                         INT IDENTITY(1,1) NOT NULL,
[Title]                             NVARCHAR(80) NOT NULL,
[Price]                             AMOUNT NOT NULL,
[Discontinued]                      BIT DEFAULT (0) NOT NULL,
CONSTRAINT [PK_Products] PRIMARY KEY CLUSTERED ( [ProductID] ),
CONSTRAINT [UQ_Products_Title] UNIQUE NONCLUSTERED([Title] )
);

GO

/******************************************************
  Insert data   Begin
******************************************************/

-----------------------------------------------------------
--Insert data into dbo.Customers
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Customers]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Customers]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Customers] ON
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('1',N'Alfreds Futterkiste',N'Berlin',N'Germany',N'030-0074321')
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('2',N'Ana Trujillo',N'Mexico D.F.',N'Mexico',NULL)
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('3',N'O''Brien & Sons',N'Dublin',N'Ireland',N'+353 1 555 0101')
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('4',N'Around the Horn',N'London',N'UK',NULL)
IF(	IDENT_INCR( '[dbo].[Customers]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Customers]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Customers] OFF
GO

-----------------------------------------------------------
--Insert data into sales.Customers
-----------------------------------------------------------
IF(	IDENT_INCR( '[sales].[Customers]' ) IS NOT NULL OR IDENT_SEED('[sales].[Customers]') IS NOT NULL ) SET IDENTITY_INSERT [sales].[Customers] ON
IF(	IDENT_INCR( '[sales].[Customers]' ) IS NOT NULL OR IDENT_SEED('[sales].[Customers]') IS NOT NULL ) SET IDENTITY_INSERT [sales].[Customers] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Indices
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Indices]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Indices]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Indices] ON
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010101 00:00:00.000','101.250')
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010201 00:00:00.000','99.875')
IF(	IDENT_INCR( '[dbo].[Indices]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Indices]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Indices] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.OrderLines
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[OrderLines]' ) IS NOT NULL OR IDENT_SEED('[dbo].[OrderLines]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[OrderLines] ON
IF(	IDENT_INCR( '[dbo].[OrderLines]' ) IS NOT NULL OR IDENT_SEED('[dbo].[OrderLines]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[OrderLines] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Orders
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Orders]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Orders]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Orders] ON
IF(	IDENT_INCR( '[dbo].[Orders]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Orders]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Orders] OFF
GO

-----------------------------------------------------------
--Insert data into dbo.Products
-----------------------------------------------------------
IF(	IDENT_INCR( '[dbo].[Products]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Products]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Products] ON
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('1',N'Chai','18.0000',0)
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('2',N'Chang','19.0000',0)
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('3',N'Aniseed Syrup','10.0000',1)
IF(	IDENT_INCR( '[dbo].[Products]' ) IS NOT NULL OR IDENT_SEED('[dbo].[Products]') IS NOT NULL ) SET IDENTITY_INSERT [dbo].[Products] OFF
GO


/******************************************************
  Insert data  End
******************************************************/

/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[OrderLines]
    ADD CONSTRAINT [FK_OrderLines_Orders] FOREIGN KEY( [OrderID] )
    REFERENCES [dbo].[Orders] ( [OrderID] )
    ON UPDATE NO ACTION
    ON DELETE NO ACTION;
ALTER TABLE [dbo].[OrderLines]
    ADD CONSTRAINT [FK_OrderLines_Products] FOREIGN KEY( [ProductID] )
    REFERENCES [dbo].[Products] ( [ProductID] )
    ON UPDATE NO ACTION
    ON DELETE NO ACTION;

GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Orders]
    ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY( [CustomerID] )
    REFERENCES [dbo].[Customers] ( [CustomerID] )
    ON UPDATE NO ACTION
    ON DELETE NO ACTION;

GO

/******************************************************
  Tables  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[AddOrder]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [sales].[AddOrder]
GO
CREATE PROCEDURE [sales].[AddOrder] 
AS 
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[GetCustomerOrders]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[GetCustomerOrders]
GO
CREATE PROCEDURE [dbo].[GetCustomerOrders] 
AS 
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dtsLoadOrders]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[dtsLoadOrders]
GO
CREATE PROCEDURE [dbo].[dtsLoadOrders] 
AS 
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dt_verstamp006]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[dt_verstamp006]
GO
CREATE PROCEDURE [dbo].[dt_verstamp006] 
AS 
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dt_getpropertiesbyid]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[dt_getpropertiesbyid]
GO
CREATE PROCEDURE [dbo].[dt_getpropertiesbyid] 
AS 
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  User functions  Begin
******************************************************/

----------------------------------------------------
-- dbo.fnCustomerOrders
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fnCustomerOrders') and xtype in (N'FN', N'IF', N'TF')) drop function dbo.fnCustomerOrders
GO
CREATE FUNCTION fnCustomerOrders (@CustomerID int)
RETURNS TABLE
AS
RETURN SELECT OrderID, Total FROM Orders WHERE CustomerID = @CustomerID
GO
----------------------------------------------------
-- dbo.fnOrderTotal
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fnOrderTotal') and xtype in (N'FN', N'IF', N'TF')) drop function dbo.fnOrderTotal
GO
CREATE FUNCTION fnOrderTotal (@OrderID int)
RETURNS money
AS
BEGIN
  RETURN (SELECT SUM(Quantity * UnitPrice) FROM OrderLines WHERE OrderID = @OrderID)
END
GO
----------------------------------------------------
-- sales.fnTopProducts
----------------------------------------------------
if exists (select * from dbo.sysobjects where id = object_id(N'sales.fnTopProducts') and xtype in (N'FN', N'IF', N'TF')) drop function sales.fnTopProducts
GO
CREATE FUNCTION sales.fnTopProducts (@n int)
RETURNS @t TABLE (ProductID int, Sold int)
AS
BEGIN
  INSERT @t SELECT TOP 10 ProductID, SUM(Quantity) FROM dbo.OrderLines GROUP BY ProductID ORDER BY 2 DESC
  RETURN
END
GO

/******************************************************
  User functions  End
******************************************************/

/******************************************************
  Views  Begin
******************************************************/

----------------------------------------------------
-- [dbo].[vCustomerOrders]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[vCustomerOrders]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [dbo].[vCustomerOrders]
GO
CREATE VIEW vCustomerOrders
AS
SELECT c.Name, o.OrderID, o.OrderDate, o.Total
FROM Customers c JOIN Orders o ON o.CustomerID = c.CustomerID
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- [sales].[OpenOrders]
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[OpenOrders]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [sales].[OpenOrders]
GO
CREATE VIEW sales.OpenOrders
AS
SELECT OrderID, CustomerID FROM dbo.Orders WHERE Total = 0
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Views  End
******************************************************/

/******************************************************
  Stored procedures  Begin
******************************************************/

----------------------------------------------------
-- dbo.dt_getpropertiesbyid
----------------------------------------------------
ALTER PROCEDURE dbo.dt_getpropertiesbyid @id int, @property varchar(64)
AS
SELECT @id, @property
GO
----------------------------------------------------
-- dbo.dt_verstamp006
----------------------------------------------------
ALTER PROCEDURE dbo.dt_verstamp006
AS
SELECT 7000
GO
----------------------------------------------------
-- dbo.dtsLoadOrders
----------------------------------------------------
ALTER PROCEDURE dtsLoadOrders
AS
SELECT COUNT(*) FROM Orders
GO
----------------------------------------------------
-- dbo.GetCustomerOrders
----------------------------------------------------
ALTER PROCEDURE GetCustomerOrders @CustomerID int
AS
SELECT OrderID, OrderDate, Total FROM Orders WHERE CustomerID = @CustomerID -- newest first
ORDER BY OrderDate DESC
GO
----------------------------------------------------
-- sales.AddOrder
----------------------------------------------------
ALTER PROCEDURE sales.AddOrder @CustomerID int, @Total money
AS
INSERT dbo.Orders (CustomerID, Total) VALUES (@CustomerID, @Total)
RETURN @@IDENTITY
GO

/******************************************************
  Stored procedures  End
******************************************************/

/******************************************************
  Triggers  Begin
******************************************************/

----------------------------------------------------
-- dbo.Indices->trIndices_Check
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trIndices_Check]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trIndices_Check]
GO
CREATE TRIGGER trIndices_Check ON dbo.Indices FOR INSERT, UPDATE
AS
IF EXISTS (SELECT * FROM inserted WHERE PriceIndex <= 0) ROLLBACK TRANSACTION

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.Orders->trOrders_Insert
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trOrders_Insert]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trOrders_Insert]
GO
CREATE TRIGGER trOrders_Insert ON dbo.Orders FOR INSERT
AS
UPDATE o SET Total = 0 FROM Orders o JOIN inserted i ON i.OrderID = o.OrderID WHERE o.Total < 0

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.Orders->trOrders_Delete
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trOrders_Delete]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trOrders_Delete]
GO
CREATE TRIGGER trOrders_Delete ON dbo.Orders FOR DELETE
AS
DELETE d FROM OrderLines d JOIN deleted x ON x.OrderID = d.OrderID

GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO


/******************************************************
  Triggers  End
******************************************************/

/******************************************************
  Indexes  Begin
******************************************************/

CREATE NONCLUSTERED INDEX [IX_Customers_City] ON [dbo].[Customers](City )
GO
CREATE NONCLUSTERED INDEX [IX_Orders_CustomerID] ON [dbo].[Orders](CustomerID )
GO
CREATE NONCLUSTERED INDEX [IX_Orders_OrderDate] ON [dbo].[Orders](OrderDate,CustomerID )
GO

/******************************************************
  Indexes  End
******************************************************/

/******************************************************
  Users/Roles grants  Begin
******************************************************/

----------------------------------------------------
-- order_clerks
----------------------------------------------------
GRANT  SELECT ON [dbo].[Customers] ([City]) TO [order_clerks]
GRANT  SELECT ON [dbo].[Customers] ([Name]) TO [order_clerks]
GRANT  EXECUTE ON [dbo].[fnOrderTotal] TO [order_clerks]
GRANT  SELECT ON [dbo].[Orders] TO [order_clerks]
GRANT  INSERT ON [dbo].[Orders] TO [order_clerks]
GRANT  SELECT ON [dbo].[vCustomerOrders] TO [order_clerks]
GRANT  EXECUTE ON [sales].[AddOrder] TO [order_clerks]
GO

----------------------------------------------------
-- order_entry
----------------------------------------------------
GRANT  EXECUTE ON [dbo].[GetCustomerOrders] TO [order_entry]
GO

----------------------------------------------------
-- DOM\clerk
----------------------------------------------------
EXEC sp_addrolemember @rolename='db_datareader', @membername='DOM\clerk'
EXEC sp_addrolemember @rolename='order_clerks', @membername='DOM\clerk'
GRANT  SELECT ON [dbo].[Indices] TO [DOM\clerk]
GO

----------------------------------------------------
-- sales
----------------------------------------------------
EXEC sp_addrolemember @rolename='order_clerks', @membername='sales'
GRANT  UPDATE ON [dbo].[Customers] ([City]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([CustomerID]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([Name]) TO [sales]
GRANT  UPDATE ON [dbo].[Customers] ([Phone]) TO [sales]
DENY  DELETE ON [dbo].[Orders] TO [sales]
GRANT  SELECT ON [dbo].[Products] TO [sales] WITH GRANT OPTION
GO


/******************************************************
  Users/Roles grants  End
******************************************************/

