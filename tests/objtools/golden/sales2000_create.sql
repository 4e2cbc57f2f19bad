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
-- Customers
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
-- Customers
----------------------------------------------------
CREATE TABLE [sales].[Customers]
(
[CustomerID]                        INT NOT NULL,
[Note]                              TEXT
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
[UnitPrice]                         [Amount] NOT NULL,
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
[OrderDate]                         DATETIME CONSTRAINT [DF_Orders_OrderDate] DEFAULT (getdate()) NOT NULL,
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
CREATE UNIQUE NONCLUSTERED INDEX [IX_sales_Customers] ON [sales].[Customers](CustomerID )
GO

/******************************************************
  Indexes  End
******************************************************/

