/******************************************************
  Drop objects  Begin
******************************************************/

if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trOrders_Delete]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trOrders_Delete]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trOrders_Insert]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trOrders_Insert]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[trIndices_Check]') and OBJECTPROPERTY(id, N'IsTrigger') = 1) drop trigger [dbo].[trIndices_Check]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[AddOrder]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [sales].[AddOrder]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[GetCustomerOrders]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[GetCustomerOrders]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dtsLoadOrders]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[dtsLoadOrders]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dt_verstamp006]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[dt_verstamp006]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dt_getpropertiesbyid]') and OBJECTPROPERTY(id, N'IsProcedure') = 1) drop procedure [dbo].[dt_getpropertiesbyid]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[OpenOrders]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [sales].[OpenOrders]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[vCustomerOrders]') and OBJECTPROPERTY(id, N'IsView') = 1) drop view [dbo].[vCustomerOrders]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'sales.fnTopProducts') and xtype in (N'FN', N'IF', N'TF')) drop function sales.fnTopProducts
GO
if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fnOrderTotal') and xtype in (N'FN', N'IF', N'TF')) drop function dbo.fnOrderTotal
GO
if exists (select * from dbo.sysobjects where id = object_id(N'dbo.fnCustomerOrders') and xtype in (N'FN', N'IF', N'TF')) drop function dbo.fnCustomerOrders
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_OrderLines_Products]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[OrderLines] DROP CONSTRAINT [FK_OrderLines_Products]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Products]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Products]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_OrderLines_Orders]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[OrderLines] DROP CONSTRAINT [FK_OrderLines_Orders]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Orders]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Orders]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[OrderLines]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[OrderLines]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Indices]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Indices]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[Customers]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [sales].[Customers]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[FK_Orders_Customers]') and OBJECTPROPERTY(id, N'IsForeignKey') = 1) ALTER TABLE [dbo].[Orders] DROP CONSTRAINT [FK_Orders_Customers]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[Customers]') and OBJECTPROPERTY(id, N'IsUserTable') = 1) drop table [dbo].[Customers]
GO
if exists (select * from dbo.systypes where name = N'Amount') exec sp_droptype N'Amount'
GO
if exists (select * from dbo.systypes where name = N'Phone') exec sp_droptype N'Phone'
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[sales].[dfToday]') and OBJECTPROPERTY(id, N'IsDefault') = 1) drop default [sales].[dfToday]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[dfZero]') and OBJECTPROPERTY(id, N'IsDefault') = 1) drop default [dbo].[dfZero]
GO
if exists (select * from dbo.sysobjects where id = object_id(N'[dbo].[rlNotNegative]') and OBJECTPROPERTY(id, N'IsRule') = 1)  drop rule [dbo].[rlNotNegative]
GO

/******************************************************
  Drop objects  End
******************************************************/

/******************************************************
  Rules  Begin
******************************************************/

----------------------------------------------------
-- dbo.rlNotNegative
----------------------------------------------------
CREATE RULE [dbo].[rlNotNegative] AS @value >= 0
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
CREATE DEFAULT [dbo].[dfZero] AS 0
GO
----------------------------------------------------
-- sales.dfToday
----------------------------------------------------
CREATE DEFAULT [sales].[dfToday] AS getdate()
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
EXEC sp_addtype N'Phone', N'varchar(24)', N'null'

GO
----------------------------------------------------
-- Amount
----------------------------------------------------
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
CREATE TABLE [dbo].[Customers]
(
[CustomerID]                        INT IDENTITY(1,1) NOT NULL,
[Name]                              VARCHAR(60) NOT NULL,
[City]                              VARCHAR(40),
[Country]                           VARCHAR(40) CONSTRAINT [DF_Customers_Country] DEFAULT ('USA'),
[Phone]                             [Phone],
CONSTRAINT [PK_Customers] PRIMARY KEY CLUSTERED ( [CustomerID] )
);

GO

----------------------------------------------------
-- sales.Customers
----------------------------------------------------
CREATE TABLE [sales].[Customers]
(
[CustomerID]                        INT NOT NULL,
[Note]                              TEXT
);

GO

----------------------------------------------------
-- dbo.Indices
----------------------------------------------------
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
CREATE TABLE [dbo].[OrderLines]
(
[OrderID]                           INT NOT NULL,
[LineNo]                            SMALLINT NOT NULL,
[ProductID]                         INT NOT NULL,
[Quantity]                          INT NOT NULL,
[UnitPrice]                         [Amount] NOT NULL,
CONSTRAINT [CK_OrderLines_Quantity] CHECK ([Quantity] > 0),
CONSTRAINT [PK_OrderLines] PRIMARY KEY CLUSTERED ( [OrderID],[LineNo] )
);

GO

----------------------------------------------------
-- dbo.Orders
----------------------------------------------------
CREATE TABLE [dbo].[Orders]
(
[OrderID]                           INT IDENTITY(1,1) NOT NULL,
[CustomerID]                        INT NOT NULL,
[OrderDate]                         DATETIME CONSTRAINT [DF_Orders_OrderDate] DEFAULT (getdate()) NOT NULL,
[Total]                             MONEY NOT NULL,
CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ( [OrderID] )
);

GO

----------------------------------------------------
-- dbo.Products
----------------------------------------------------
CREATE TABLE [dbo].[Products]
(
[ProductID]                         INT IDENTITY(1,1) NOT NULL,
[Title]                             NVARCHAR(80) NOT NULL,
[Price]                             [Amount] NOT NULL,
[Discontinued]                      BIT CONSTRAINT [DF_Products_Discontinued] DEFAULT (0) NOT NULL,
CONSTRAINT [PK_Products] PRIMARY KEY CLUSTERED ( [ProductID] ),
CONSTRAINT [UQ_Products_Title] UNIQUE NONCLUSTERED([Title] )
);

GO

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

CREATE PROCEDURE [sales].[AddOrder] 
AS 
RETURN
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE PROCEDURE [dbo].[GetCustomerOrders] 
AS 
RETURN
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE PROCEDURE [dbo].[dtsLoadOrders] 
AS 
RETURN
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE PROCEDURE [dbo].[dt_verstamp006] 
AS 
RETURN
GO

SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE PROCEDURE [dbo].[dt_getpropertiesbyid] 
AS 
RETURN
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
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE FUNCTION fnCustomerOrders (@CustomerID int)
RETURNS TABLE
AS
RETURN SELECT OrderID, Total FROM Orders WHERE CustomerID = @CustomerID
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.fnOrderTotal
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE FUNCTION fnOrderTotal (@OrderID int)
RETURNS money
AS
BEGIN
  RETURN (SELECT SUM(Quantity * UnitPrice) FROM OrderLines WHERE OrderID = @OrderID)
END
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- sales.fnTopProducts
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

CREATE FUNCTION sales.fnTopProducts (@n int)
RETURNS @t TABLE (ProductID int, Sold int)
AS
BEGIN
  INSERT @t SELECT TOP 10 ProductID, SUM(Quantity) FROM dbo.OrderLines GROUP BY ProductID ORDER BY 2 DESC
  RETURN
END
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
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
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dbo.dt_getpropertiesbyid @id int, @property varchar(64)
AS
SELECT @id, @property
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.dt_verstamp006
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dbo.dt_verstamp006
AS
SELECT 7000
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.dtsLoadOrders
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE dtsLoadOrders
AS
SELECT COUNT(*) FROM Orders
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- dbo.GetCustomerOrders
----------------------------------------------------
SET QUOTED_IDENTIFIER ON
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE GetCustomerOrders @CustomerID int
AS
SELECT OrderID, OrderDate, Total FROM Orders WHERE CustomerID = @CustomerID -- newest first
ORDER BY OrderDate DESC
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
GO

----------------------------------------------------
-- sales.AddOrder
----------------------------------------------------
SET QUOTED_IDENTIFIER OFF
GO
SET ANSI_NULLS ON
GO

ALTER PROCEDURE sales.AddOrder @CustomerID int, @Total money
AS
INSERT dbo.Orders (CustomerID, Total) VALUES (@CustomerID, @Total)
RETURN @@IDENTITY
GO
SET ANSI_NULLS ON
GO
SET QUOTED_IDENTIFIER OFF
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
CREATE UNIQUE NONCLUSTERED INDEX [IX_sales_Customers] ON [sales].[Customers](CustomerID )
GO

/******************************************************
  Indexes  End
******************************************************/

