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
CREATE DEFAULT dfZero AS 0
GO
----------------------------------------------------
-- sales.dfToday
----------------------------------------------------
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
-- Customers
----------------------------------------------------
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
-- Customers
----------------------------------------------------
CREATE TABLE [sales].[Customers]
(
[CustomerID]                        INT NOT NULL,
[Note]                              TEXT,
CONSTRAINT [IX_sales_Customers] UNIQUE NONCLUSTERED([CustomerID] )
);

GO

----------------------------------------------------
-- Indices
----------------------------------------------------
CREATE TABLE [dbo].[Indices]
(
[Month]                             SMALLDATETIME NOT NULL,
[PriceIndex]                        DECIMAL(9, 3) NOT NULL,
CONSTRAINT [PK_Indices] PRIMARY KEY CLUSTERED ( [Month] )
);

GO

----------------------------------------------------
-- OrderLines
----------------------------------------------------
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
-- Orders
----------------------------------------------------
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
-- Products
----------------------------------------------------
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
--Insert data into Customers
-----------------------------------------------------------
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('1',N'Alfreds Futterkiste',N'Berlin',N'Germany',N'030-0074321')
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('2',N'Ana Trujillo',N'Mexico D.F.',N'Mexico',NULL)
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('3',N'O''Brien & Sons',N'Dublin',N'Ireland',N'+353 1 555 0101')
INSERT INTO [dbo].[Customers] ([CustomerID],[Name],[City],[Country],[Phone]) VALUES('4',N'Around the Horn',N'London',N'UK',NULL)
GO

-----------------------------------------------------------
--Insert data into Customers
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Indices
-----------------------------------------------------------
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010101 00:00:00.000','101.250')
INSERT INTO [dbo].[Indices] ([Month],[PriceIndex]) VALUES('20010201 00:00:00.000','99.875')
GO

-----------------------------------------------------------
--Insert data into OrderLines
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Orders
-----------------------------------------------------------
GO

-----------------------------------------------------------
--Insert data into Products
-----------------------------------------------------------
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('1',N'Chai','18.0000',0)
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('2',N'Chang','19.0000',0)
INSERT INTO [dbo].[Products] ([ProductID],[Title],[Price],[Discontinued]) VALUES('3',N'Aniseed Syrup','10.0000',1)
GO


/******************************************************
  Insert data  End
******************************************************/

/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[OrderLines]
    ADD CONSTRAINT [FK_OrderLines_Orders] FOREIGN KEY( [OrderID] )
    REFERENCES [dbo].[Orders] ( [OrderID] );
ALTER TABLE [dbo].[OrderLines]
    ADD CONSTRAINT [FK_OrderLines_Products] FOREIGN KEY( [ProductID] )
    REFERENCES [dbo].[Products] ( [ProductID] );

GO
/*-------- Foreign Keys-----------------*/
ALTER TABLE [dbo].[Orders]
    ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY( [CustomerID] )
    REFERENCES [dbo].[Customers] ( [CustomerID] );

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
-- Indices->trIndices_Check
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
-- Orders->trOrders_Insert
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
-- Orders->trOrders_Delete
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

